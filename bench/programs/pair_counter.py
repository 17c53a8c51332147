counts = {}
for k in range(100):
    counts[k] = 0
for i in range(200000):
    k = (i * 7) % 100
    counts[k] = counts[k] + 1
print(counts[0], counts[99])
