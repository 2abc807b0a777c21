// Property reads and writes over 100 small objects, a million times, inside a function
// (compiled code).
function run() {
  var objects = []
  for (var i = 0; i < 100; i++) {
    objects[i] = { x: i, y: 2 * i, z: 0 }
  }
  var total = 0
  for (var n = 0; n < 1000000; n++) {
    var o = objects[n % 100]
    o.z = o.x + o.y
    total = (total + o.z) % 1000003
  }
  return total
}
emit('' + run())
