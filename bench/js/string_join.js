// join of the pieces of 1 MB of text, with a one-character and a longer separator. Runs
// unchanged on vxjs, duk and node; prints the joined lengths.
var out = typeof emit !== 'undefined' ? emit : (typeof print !== 'undefined' ? print : console.log)
var text = 'lorem ipsum dolor sit amet, consectetur adipiscing elit\n'.repeat(18725)
var parts = text.split(' ')
var total = 0
for (var round = 0; round < 5; round++) {
  total += parts.join(' ').length
  total += parts.join(' -- ').length
}
out('' + parts.length + ' ' + total)
