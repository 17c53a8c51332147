def mix(a, b, c):
    return (a * 31 + b * c) % 1000003


total = 0
for i in range(5000000):
    total = mix(total, i, 7)
print(total)
