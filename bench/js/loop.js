// Arithmetic in a loop of 10 million iterations inside a function (compiled code).
function run() {
  var sum = 0
  for (var i = 0; i < 10000000; i++) {
    sum = (sum + i * 3 - (i % 7)) % 1000003
  }
  return sum
}
emit('' + run())
