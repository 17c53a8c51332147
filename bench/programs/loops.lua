local total = 0
local i = 0
while i < 2500 do
  local j = 0
  while j < 2500 do
    total = total + (i * j) % 7
    j = j + 1
  end
  i = i + 1
end
print(total)
