total = 0
i = 0
while i < 2500:
    j = 0
    while j < 2500:
        total = total + (i * j) % 7
        j = j + 1
    i = i + 1
print(total)
