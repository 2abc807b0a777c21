// Arithmetic in a loop of 10 million iterations, on global variables (the tree interpreter runs
// top-level code).
var sum = 0
for (var i = 0; i < 10000000; i++) {
  sum = (sum + i * 3 - (i % 7)) % 1000003
}
emit('' + sum)
