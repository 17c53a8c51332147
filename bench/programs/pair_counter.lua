local words = {}
for k = 0, 999 do
  words[#words + 1] = "w" .. tostring(k)
end
local counts = {}
local keys = 0
for _, w in ipairs(words) do
  counts[w] = 0
  keys = keys + 1
end
for i = 0, 3999999 do
  local w = words[(i * 7) % 1000 + 1]
  counts[w] = counts[w] + 1
end
print(counts["w0"] .. " " .. counts["w999"] .. " " .. keys)
