-- Lua has no threads of its own: the same work, one item after another.
local total = 0
for x = 0, 7 do
  local acc = 0
  for k = 0, 1499999 do
    acc = acc + (k * x) % 7
  end
  total = total + acc
end
print(total)
