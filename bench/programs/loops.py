total = 0
i = 0
while i < 1000:
    j = 0
    while j < 1000:
        total = total + (i * j) % 7
        j = j + 1
    i = i + 1
print(total)
