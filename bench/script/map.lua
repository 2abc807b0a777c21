local m = {}
local i = 0
while i < 50000 do m["k" .. i] = i; i = i + 1 end
local sum = 0
i = 0
while i < 50000 do sum = sum + m["k" .. i] % 3; i = i + 1 end
print(sum)
