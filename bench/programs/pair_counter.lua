local counts = {}
for k = 0, 99 do counts[k] = 0 end
for i = 0, 199999 do
  local k = (i * 7) % 100
  counts[k] = counts[k] + 1
end
print(counts[0] .. " " .. counts[99])
