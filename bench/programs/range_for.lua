local total = 0
for i = 0, 999999 do
  total = total + i
end
print(total)
