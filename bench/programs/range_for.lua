local total = 0
for i = 0, 9999999 do
  total = total + i
end
print(total)
