#!/bin/sh
# Checks the instruction sets of the kernel objects given as arguments: the baseline objects
# (everything but *_avx2 and *_avx512) must not touch a ymm or zmm register, the AVX2 objects
# no zmm register. A wider instruction in a narrower build would crash older processors.
status=0
objdump=${OBJDUMP:-objdump}
for object in "$@"; do
    case "$object" in
        *_avx512.cpp.o) continue ;;
        *_avx2.cpp.o) pattern='%zmm' ;;
        *) pattern='%[yz]mm' ;;
    esac
    found=$("$objdump" -d --no-show-raw-insn "$object" | grep -E "$pattern" | head -3)
    if [ -n "$found" ]; then
        echo "wide registers in $object:"
        echo "$found"
        status=1
    fi
done
[ $status -eq 0 ] && echo "checked $# objects"
exit $status
