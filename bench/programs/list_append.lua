local items = {}
for i = 0, 1999999 do
  items[#items + 1] = i * 2
end
local total = 0
for _, x in ipairs(items) do
  total = total + x
end
print(#items .. " " .. total)
