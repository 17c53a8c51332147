local total = 0
local name = "item"
for i = 0, 19999 do
  local s = string.format("%s-%d", name, i)
  total = total + #s
end
print(total)
