local function mix(a, b, c)
  return (a * 31 + b * c) % 1000003
end

local total = 0
for i = 0, 4999999 do
  total = mix(total, i, 7)
end
print(total)
