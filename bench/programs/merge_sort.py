def merge_sort(items):
    n = len(items)
    src = items
    dst = list(items)
    width = 1
    while width < n:
        lo = 0
        while lo < n:
            mid = min(lo + width, n)
            hi = min(lo + 2 * width, n)
            i = lo
            j = mid
            k = lo
            while i < mid and j < hi:
                if src[j] < src[i]:
                    dst[k] = src[j]
                    j = j + 1
                else:
                    dst[k] = src[i]
                    i = i + 1
                k = k + 1
            while i < mid:
                dst[k] = src[i]
                i = i + 1
                k = k + 1
            while j < hi:
                dst[k] = src[j]
                j = j + 1
                k = k + 1
            lo = hi
        src, dst = dst, src
        width = width * 2
    return src


seed = 42
for _ in range(2):
    items = []
    for i in range(100000):
        seed = (seed * 1103515245 + 12345) % 2147483648
        items.append(seed)
    ordered = merge_sort(items)
    print(ordered[0], ordered[50000], ordered[99999])
