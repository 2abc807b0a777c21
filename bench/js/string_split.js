// split over 1 MB of text: by a one-character separator, by a word, and by a regular
// expression. Runs unchanged on vxjs, duk and node; prints the piece counts.
var out = typeof emit !== 'undefined' ? emit : (typeof print !== 'undefined' ? print : console.log)
var text = 'lorem ipsum dolor sit amet, consectetur adipiscing elit\n'.repeat(18725)
var pieces = 0
for (var round = 0; round < 5; round++) {
  pieces += text.split(' ').length
  pieces += text.split('elit').length
  pieces += text.split(/[,\n]/).length
}
out('' + text.length + ' ' + pieces)
