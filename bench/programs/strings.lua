local words = {}
for i = 0, 799999 do
  words[#words + 1] = "w" .. tostring(i)
end
local text = table.concat(words, " ")
local parts = {}
for piece in string.gmatch(text, "[^ ]+") do
  parts[#parts + 1] = piece
end
print(#parts .. " " .. #text .. " " .. parts[#parts])
