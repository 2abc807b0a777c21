// JSON.parse of a 2 MB document, five times. Plain ES5 so that every engine of the comparison
// (vxjs, duk, node --jitless) runs the same text; the document is built and written once first.
var out = typeof emit === 'function' ? emit : typeof print === 'function' ? print : console.log
function makeDocument() {
    var records = []
    for (var i = 0; i < 10000; i++) {
        records.push({
            id: i,
            name: 'record number ' + i,
            active: i % 3 === 0,
            score: (i * 7919) % 100003,
            tags: ['alpha', 'beta', 'gamma' + (i % 10)],
            owner: {first: 'Ada', last: 'Lovelace', note: 'line "one"\nline two\ttabbed'},
            missing: null
        })
    }
    return {version: 3, title: 'benchmark document', records: records}
}
var text = JSON.stringify(makeDocument())
var total = 0
for (var round = 0; round < 5; round++) {
    var parsed = JSON.parse(text)
    total = total + parsed.records.length + parsed.records[9999].score
}
out('parsed ' + text.length + ' ' + total)
