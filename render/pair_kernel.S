# Two escape-count orbits in lock-step in the 80-bit unit: the two dependency chains hide
# each other's latency. Used by render/pair_escape.h.
#   int mirokan_iterate_pair(PairLanes* lanes)       both points of one row (py[0])
#   int mirokan_iterate_pair_rows(PairLanes* lanes)  each point of its own row
# (System V: lanes in %rdi.) The first keeps the row's imaginary part in a register; the
# second loads each lane's at every step, which costs it a tenth or so of its speed, and is
# used only while a lane's point of one row finishes beside the first point of the next.
# PairLanes: zx[2] @0,16  zy[2] @32,48  px[2] @64,80  py[2] @96,112  i[2] @128,132  burst @136
# Each step tests z_i of both lanes (|z|^2 >= 4) and advances them to z_(i+1) with exactly
# the plain loop's operations. Returns a mask of the lanes that escaped (their i is the
# escaping iteration), or 0 after `burst` steps without an escape.
# The escape rule's |z|^2 at the radius, kEscapeNorm of numbers/escape_rule.h, which this file
# cannot include: tests/core/test_escape.cpp reads it here by its global name and holds it to that.
        .section .rodata
        .p2align 3
        .globl  mirokan_escape_norm
        .type   mirokan_escape_norm, @object
        .size   mirokan_escape_norm, 8
mirokan_escape_norm:
.Lfour: .double 4.0
        .text

# One kernel; rows=0 keeps py[0] at the bottom of the stack, rows=1 adds each lane's py from
# the record.
.macro PAIR_KERNEL name, rows
        .p2align 6
        .globl  \name
        .type   \name, @function
\name:
.if \rows == 0
        fldt    96(%rdi)                # py
.endif
        fldt    48(%rdi)                # zyB
        fldt    16(%rdi)                # zxB
        fldt    32(%rdi)                # zyA
        fldt    0(%rdi)                 # zxA      [zxA zyA zxB zyB (py)]
        movl    128(%rdi), %r8d         # iA
        movl    132(%rdi), %r9d         # iB
        movl    136(%rdi), %ecx         # steps left
        .p2align 4                      # the loop where the decoder likes it, in every build
1:
        # lane A
        fld     %st(1)                  # zyA
        fmul    %st(0), %st             # y2
        fld     %st(1)                  # zxA
        fmul    %st(0), %st             # x2       [x2 y2 zxA zyA zxB zyB (py)]
        fld     %st(0)
        fadd    %st(2), %st             # x2 + y2
        fcompl  .Lfour(%rip)
        fnstsw  %ax
        movw    %ax, %r10w              # C0 (bit 8) set: below 4 (or unordered)
        fsub    %st(1), %st             # x2 - y2
        fstp    %st(1)                  # [d zxA zyA zxB zyB (py)]
        fldt    64(%rdi)
        faddp   %st, %st(1)             # t = d + px
        fxch    %st(1)                  # [zxA t zyA zxB zyB (py)]
        fadd    %st(0), %st             # 2 zx
        fmulp   %st, %st(2)             # [t 2zx*zy zxB zyB (py)]
.if \rows == 0
        fxch    %st(1)
        fadd    %st(4), %st             # zy' = 2zx*zy + py
        fxch    %st(1)                  # [zxA' zyA' zxB zyB py]
.else
        fldt    96(%rdi)
        faddp   %st, %st(2)             # zy' = 2zx*zy + py   [zxA' zyA' zxB zyB]
.endif
        # lane B
        fld     %st(3)                  # zyB
        fmul    %st(0), %st
        fld     %st(3)                  # zxB
        fmul    %st(0), %st             # [x2 y2 zxA zyA zxB zyB (py)]
        fld     %st(0)
        fadd    %st(2), %st
        fcompl  .Lfour(%rip)
        fnstsw  %ax
        movw    %ax, %r11w
        fsub    %st(1), %st
        fstp    %st(1)                  # [d zxA zyA zxB zyB (py)]
        fldt    80(%rdi)
        faddp   %st, %st(1)             # [t zxA zyA zxB zyB (py)]
        fxch    %st(3)                  # [zxB zxA zyA t zyB (py)]
        fadd    %st(0), %st
        fmulp   %st, %st(4)             # [zxA zyA t p (py)]
.if \rows == 0
        fxch    %st(3)                  # [p zyA t zxA py]
        fadd    %st(4), %st             # [zyB' zyA zxB' zxA py]
        fxch    %st(3)                  # [zxA zyA zxB' zyB' py]
.else
        fldt    112(%rdi)
        faddp   %st, %st(4)             # [zxA zyA zxB' zyB']
.endif
        # which lanes escaped: C0 (bit 0 of the status word's high byte) clear
        xorl    %eax, %eax
        testl   $0x100, %r10d
        jnz     2f
        orl     $1, %eax
2:      testl   $0x100, %r11d
        jnz     3f
        orl     $2, %eax
3:      testl   %eax, %eax
        jnz     4f
        incl    %r8d
        incl    %r9d
        decl    %ecx
        jnz     1b
        jmp     6f
4:      testl   $1, %eax                # a lane that did not escape has passed its test
        jnz     5f
        incl    %r8d
5:      testl   $2, %eax
        jnz     6f
        incl    %r9d
6:      fstpt   0(%rdi)
        fstpt   32(%rdi)
        fstpt   16(%rdi)
        fstpt   48(%rdi)
.if \rows == 0
        fstp    %st(0)                  # py
.endif
        movl    %r8d, 128(%rdi)
        movl    %r9d, 132(%rdi)
        ret
        .size   \name, .-\name
.endm

        PAIR_KERNEL mirokan_iterate_pair, 0
        PAIR_KERNEL mirokan_iterate_pair_rows, 1

        .section .note.GNU-stack,"",@progbits
