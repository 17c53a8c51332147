import sys


def depth(n):
    if n == 0:
        return 0
    return depth(n - 1) + 1


# The default limit of 1000 frames is too low for a chain of 10,000 calls.
sys.setrecursionlimit(20000)
total = 0
for _ in range(100):
    total = total + depth(10000)
print(total)
