#!/bin/sh
# Checks the instruction sets of the kernel objects given as arguments: the baseline objects
# (everything but *_avx2 and *_avx512) must not touch a ymm or zmm register, the AVX2 objects
# no zmm register. A wider instruction in a narrower build would crash older processors.
# The wide objects must also define no weak code outside their kernel_<build> namespace: such
# code comes from a shared header (a std:: template, an inline member, a slot's call operator),
# and the linker may keep the wide copy for every caller.
status=0
objdump=${OBJDUMP:-objdump}
nm=${NM:-nm}
for object in "$@"; do
    if [ ! -r "$object" ]; then
        echo "cannot read $object"
        status=1
        continue
    fi
    case "$object" in
        *_avx512.cpp.o | *_avx2.cpp.o)
            shared=$("$nm" --defined-only "$object" | awk '$2 == "W" || $2 == "i" { print $3 }' |
                grep -vE '^_Z[A-Z]*(11kernel_avx2|13kernel_avx512)' | head -3)
            if [ -n "$shared" ]; then
                echo "weak code outside the build namespace in $object:"
                echo "$shared"
                status=1
            fi
            ;;
    esac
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
