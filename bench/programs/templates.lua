local total = 0
local name = "item"
local s
for i = 0, 2999999 do
  s = string.format("%s-%d", name, i)
  total = total + #s
end
print(total .. " " .. s)
