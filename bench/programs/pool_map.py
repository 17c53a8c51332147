from multiprocessing import Pool


def work(x):
    acc = 0
    for k in range(1500000):
        acc = acc + (k * x) % 7
    return acc


if __name__ == "__main__":
    with Pool() as p:
        out = p.map(work, list(range(8)))
    print(sum(out))
