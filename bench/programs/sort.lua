local seed = 42
local items = {}
for i = 1, 700000 do
  seed = (seed * 1103515245 + 12345) % 2147483648
  items[i] = seed
end
table.sort(items)
print(items[1] .. " " .. items[350001] .. " " .. items[700000])
