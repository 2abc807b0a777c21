// JSON both ways on documents with whole numbers, nesting, escapes and indents.
let doc = {
    name: 'vx',
    list: [1, -2, 30000000000, [], {}, [[]], {deep: {deeper: {deepest: [1, 2]}}}],
    flags: {on: true, off: false, none: null},
    text: 'tab\tnewline\nquote"backslash\\slash/',
    empty: ''
}
let compact = JSON.stringify(doc)
emit(compact)
emit(JSON.stringify(doc, null, 4))
emit(JSON.stringify(doc, null, '..'))
emit(JSON.stringify(JSON.parse(compact)) === compact)
let back = JSON.parse(' { "a" : [ 1 , 2 , { "b" : "c" } ] , "d" : { } , "e" : [ ] } ')
emit(back.a.length + ' ' + back.a[2].b + ' ' + Object.keys(back.d).length + ' ' + back.e.length)
emit(JSON.stringify(JSON.parse('"\\u0041\\u00e9\\n"')))
emit(JSON.stringify({a: undefined, c: [undefined, 3]}))
emit(JSON.stringify([true, false, null, 'x']))
let keyed = {}
keyed.z = 1
keyed.a = 2
keyed.m = 3
emit(JSON.stringify(keyed))
let errors = ['[1,]', '{"a" 1}', '{"a":1,}', 'tru', 'nul', '"open', '[1 2]']
let failed = 0
for (let i = 0; i < errors.length; i++) {
    try { JSON.parse(errors[i]) } catch (e) { failed++ }
}
emit(failed)
