; SPIN: a CPU-bound loop of 200 million instructions, then exit code 0.
        org 100h
        mov cx, 1000
outer:  push cx
        mov cx, 50000
inner:  add ax, bx
        xor dx, ax
        loop inner
        pop cx
        loop outer
        mov ax, 4C00h
        int 21h
