// Strings: concatenation, templates, comparison and conversions.
let s = 'abc'
let t = s + 'def' + 1 + 2
emit(t)
emit(t.length)
emit(`x${s}y${1 + 2}z`)
emit('b' > 'a')
emit('abc' < 'abd')
emit('Z' < 'a')
emit('10' < '9')
emit('' + [1, 2, 3])
emit('' + [[1, 2], [3]])
emit('n:' + null + ',' + true)
let built = ''
for (let i = 0; i < 10; i++) built += i
emit(built)
emit(built.length)
emit(typeof s + ' ' + typeof 1 + ' ' + typeof true + ' ' + typeof {} + ' ' + typeof [])
emit(JSON.stringify('quote " backslash \\ tab \t'))
emit(JSON.stringify(['a', 'b']) + JSON.stringify({k: 'v'}))
emit(true.toString() + false.toString())
