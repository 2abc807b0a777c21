// Sorts 100,000 integers with a comparator. Plain ES5 so that every engine of the comparison
// (vxjs, duk, node --jitless) runs the same text; prints a checksum of the sorted order.
var out = typeof emit === 'function' ? emit : typeof print === 'function' ? print : console.log
var values = []
var seed = 12345
for (var i = 0; i < 100000; i++) {
    seed = (seed * 16807) % 2147483647
    values.push(seed % 1000000)
}
values.sort(function (a, b) { return a - b })
var check = 0
for (var j = 1; j < values.length; j++) {
    if (values[j - 1] > values[j]) check = check + 1000000
    check = (check + values[j] * (j % 7)) % 1000000007
}
out('sorted ' + values.length + ' ' + values[0] + ' ' + values[99999] + ' ' + check)
