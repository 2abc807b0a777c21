// A global regular expression's exec loop over 1 MB of text: every word, then every
// number-like token of a log-style text. Runs unchanged on vxjs, duk and node; prints the
// match counts.
var out = typeof emit !== 'undefined' ? emit : (typeof print !== 'undefined' ? print : console.log)
var text = 'lorem ipsum dolor sit amet, consectetur adipiscing elit\n'.repeat(18725)
var log = '2026-12-17 11:02:53 GET /index.html 200 5123 ms=17\n'.repeat(20560)
var words = 0
var re = /[a-z]+/g
var m = re.exec(text)
while (m !== null) {
  words++
  m = re.exec(text)
}
var numbers = 0
var digits = /\b\d+(?:\.\d+)?\b/g
m = digits.exec(log)
while (m !== null) {
  numbers++
  m = digits.exec(log)
}
out('' + text.length + ' ' + words + ' ' + log.length + ' ' + numbers)
