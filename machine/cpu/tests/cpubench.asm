; A CPU-bound loop for the CPU benchmark: register arithmetic, memory loads
; and stores, string instructions, calls and jumps. Ends with INT 20h.
bits 16
org 100h

OUTER equ 2000
INNER equ 1000

start:
        mov ax, cs
        mov ds, ax
        mov es, ax
        cld
        mov word [outer], OUTER
.outer:
        mov cx, INNER
.inner:
        push cx
        ; register arithmetic
        mov ax, cx
        mov bx, 1234h
        add ax, bx
        xor dx, dx
        shl ax, 1
        adc dx, 0
        sub ax, 77h
        inc bx
        dec dx
        and ax, 0FFF0h
        or bx, ax
        cmp ax, bx
        jb .below
        xchg ax, bx
.below:
        ; memory loads and stores
        mov si, buf
        mov [si], ax
        mov [si+2], bx
        add [si+4], ax
        mov di, [si+2]
        mov bp, sp
        mov dx, [bp]
        add word [count], 1
        adc word [count+2], 0
        ; string instructions
        mov si, buf
        mov di, buf2
        mov cx, 8
        rep movsw
        mov si, buf
        lodsw
        stosw
        mov di, buf2
        mov al, 5
        mov cx, 4
        repne scasb
        ; calls and jumps
        call twist
        test ax, 1
        jz .even
        jmp short .joined
.even:
        inc ax
.joined:
        pop cx
        loop .inner
        dec word [outer]
        jnz .outer
        int 20h

twist:
        push bx
        mov bx, ax
        mov cl, 3
        ror bx, cl
        add ax, bx
        pop bx
        ret

outer:  dw 0
count:  dd 0
buf:    times 16 dw 0
buf2:   times 16 dw 0
