def main():
    l = []
    i = 0
    while i < 500000:
        l.append(i)
        i = i + 1
    total = 0
    i = 0
    while i < 500000:
        total = total + l[i] % 3
        i = i + 1
    print(total)
main()
