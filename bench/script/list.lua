local l = {}
local i = 0
while i < 500000 do l[#l + 1] = i; i = i + 1 end
local sum = 0
i = 0
while i < 500000 do sum = sum + l[i + 1] % 3; i = i + 1 end
print(sum)
