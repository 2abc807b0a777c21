def main():
    m = {}
    i = 0
    while i < 50000:
        m["k" + str(i)] = i
        i = i + 1
    total = 0
    i = 0
    while i < 50000:
        total = total + m["k" + str(i)] % 3
        i = i + 1
    print(total)
main()
