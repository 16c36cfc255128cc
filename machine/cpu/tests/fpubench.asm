; FPUBENCH.COM: the four operations and the square root over memory
; operands, 16 x 65536 times round a loop of six instructions, then INT 20h.
; x <- sqrt((x + 1) * 3 / 2) settles near 2.19, so no exception slows it.
        org 100h
        fninit
        fld qword [one]
        mov dx, 16
outer:  xor cx, cx
inner:  fadd qword [one]
        fmul dword [three]
        fdiv qword [two]
        fsqrt
        fst qword [result]
        loop inner
        dec dx
        jnz outer
        int 20h

one:    dq 1.0
two:    dq 2.0
three:  dd 3.0
result: dq 0
