#!/usr/bin/env python3
"""The statements host_bench times in macros, timed in Python 3 beside them.

Usage: host_python.py KIND COUNT
Prints the best of three timeit repeats of the loop, in milliseconds: `for i in range(1, n + 1):`
with KIND's statement as its body, run COUNT times, over objects shaped as the macros' are (an
application with a Name, a collection whose Item(1) has a Name).
"""
import sys
import timeit


class Doc:
    def __init__(self, name):
        self.Name = name


class Docs:
    def __init__(self):
        self.docs = [Doc('sample.ids')]

    def Item(self, i):
        return self.docs[i - 1]


class App:
    def __init__(self):
        self.Name = 'Qz-K7'


# KIND: (setup, statement)
KINDS = {
    'DocumentName': ("docs = Docs()", "v = docs.Item(1).Name"),
    'ApplicationName': ("app = App()", "v = app.Name"),
    'StringBuild': ("t = ''", "t = t + 'x'"),
    'Concat': ("", "t = 'plane ' + str(i) + ' of ' + str(n)"),
}


def main():
    kind, count = sys.argv[1], int(sys.argv[2])
    setup, statement = KINDS[kind]
    loop = 'n = %d\nfor i in range(1, n + 1):\n    %s\n' % (count, statement)
    best = min(timeit.repeat(loop, setup, number=1, repeat=3, globals=globals()))
    print(best * 1000)


if __name__ == '__main__':
    main()
