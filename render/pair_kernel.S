# Two escape-count orbits of one row in lock-step in the 80-bit unit: the two dependency
# chains hide each other's latency. Used by render/pair_escape.cpp.
# int mirokan_iterate_pair(PairLanes* lanes)   (System V: lanes in %rdi)
# PairLanes: zx[2] @0,16  zy[2] @32,48  px[2] @64,80  py @96  i[2] @112,116  burst @120
# Each step tests z_i of both lanes (|z|^2 >= 4) and advances them to z_(i+1) with exactly
# the plain loop's operations. Returns a mask of the lanes that escaped (their i is the
# escaping iteration), or 0 after `burst` steps without an escape.
        .section .rodata
        .p2align 3
.Lfour: .double 4.0
        .text
        .globl  mirokan_iterate_pair
        .type   mirokan_iterate_pair, @function
mirokan_iterate_pair:
        fldt    96(%rdi)                # py
        fldt    48(%rdi)                # zyB
        fldt    16(%rdi)                # zxB
        fldt    32(%rdi)                # zyA
        fldt    0(%rdi)                 # zxA      [zxA zyA zxB zyB py]
        movl    112(%rdi), %r8d         # iA
        movl    116(%rdi), %r9d         # iB
        movl    120(%rdi), %ecx         # steps left
.Lstep:
        # lane A
        fld     %st(1)                  # zyA
        fmul    %st(0), %st             # y2
        fld     %st(1)                  # zxA
        fmul    %st(0), %st             # x2       [x2 y2 zxA zyA zxB zyB py]
        fld     %st(0)
        fadd    %st(2), %st             # x2 + y2
        fcompl  .Lfour(%rip)
        fnstsw  %ax
        movw    %ax, %r10w              # C0 (bit 8) set: below 4 (or unordered)
        fsub    %st(1), %st             # x2 - y2
        fstp    %st(1)                  # [d zxA zyA zxB zyB py]
        fldt    64(%rdi)
        faddp   %st, %st(1)             # t = d + px
        fxch    %st(1)                  # [zxA t zyA zxB zyB py]
        fadd    %st(0), %st             # 2 zx
        fmulp   %st, %st(2)             # [t 2zx*zy zxB zyB py]
        fxch    %st(1)
        fadd    %st(4), %st             # zy' = 2zx*zy + py
        fxch    %st(1)                  # [zxA' zyA' zxB zyB py]
        # lane B
        fld     %st(3)                  # zyB
        fmul    %st(0), %st
        fld     %st(3)                  # zxB
        fmul    %st(0), %st             # [x2 y2 zxA zyA zxB zyB py]
        fld     %st(0)
        fadd    %st(2), %st
        fcompl  .Lfour(%rip)
        fnstsw  %ax
        movw    %ax, %r11w
        fsub    %st(1), %st
        fstp    %st(1)                  # [d zxA zyA zxB zyB py]
        fldt    80(%rdi)
        faddp   %st, %st(1)             # [t zxA zyA zxB zyB py]
        fxch    %st(3)                  # [zxB zxA zyA t zyB py]
        fadd    %st(0), %st
        fmulp   %st, %st(4)             # [zxA zyA t p py]
        fxch    %st(3)                  # [p zyA t zxA py]
        fadd    %st(4), %st             # [zyB' zyA zxB' zxA py]
        fxch    %st(3)                  # [zxA zyA zxB' zyB' py]
        # which lanes escaped: C0 (bit 0 of the status word's high byte) clear
        xorl    %eax, %eax
        testl   $0x100, %r10d
        jnz     1f
        orl     $1, %eax
1:      testl   $0x100, %r11d
        jnz     2f
        orl     $2, %eax
2:      testl   %eax, %eax
        jnz     .Lescaped
        incl    %r8d
        incl    %r9d
        decl    %ecx
        jnz     .Lstep
        jmp     .Ldone
.Lescaped:
        testl   $1, %eax                # a lane that did not escape has passed its test
        jnz     3f
        incl    %r8d
3:      testl   $2, %eax
        jnz     .Ldone
        incl    %r9d
.Ldone:
        fstpt   0(%rdi)
        fstpt   32(%rdi)
        fstpt   16(%rdi)
        fstpt   48(%rdi)
        fstp    %st(0)                  # py
        movl    %r8d, 112(%rdi)
        movl    %r9d, 116(%rdi)
        ret
        .size   mirokan_iterate_pair, .-mirokan_iterate_pair
        .section .note.GNU-stack,"",@progbits
