; FPUTRIG.COM: FSIN and FPATAN, 4 x 65536 times round a loop of four
; instructions, then INT 20h. x <- atan(sin x) stays in (0, 1].
        org 100h
        fninit
        fld1
        mov dx, 4
outer:  xor cx, cx
inner:  fsin
        fld1
        fpatan
        loop inner
        dec dx
        jnz outer
        int 20h
