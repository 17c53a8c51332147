import sys
if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(100000)
f = 1
for i in range(1, 3001):
    f = f * i
print(len(str(f)))
