; BUSY [C|T][H]: a million DOS calls in a row, then exit code 0. C makes them
; console calls (0Bh, input status), T calls that are not (2Ch, get time).
; H installs its own Ctrl-C handler, which counts its entries and lets the
; program go on; the exit code is then that count, plus 80h when the handler
; ran on a stack other than the program's.
bits 16
org 100h

start:
        mov ax, cs
        mov [psp_seg], ax
        mov byte [function], 0Bh
        cmp byte [82h], 'T'
        jne .handler
        mov byte [function], 2Ch
.handler:
        cmp byte [83h], 'H'
        jne .run
        mov dx, on_break
        mov ax, 2523h
        int 21h
.run:
        mov si, 16
.outer: xor cx, cx
.inner: mov ah, [function]
        push cx
        int 21h
        pop cx
        loop .inner
        dec si
        jnz .outer
        mov al, [entries]
        mov ah, 4Ch
        int 21h

on_break:
        inc byte [cs:entries]
        push ax
        mov ax, ss
        cmp ax, [cs:psp_seg]
        je .same
        or byte [cs:entries], 80h
.same:  pop ax
        iret

function db 0
entries  db 0
psp_seg  dw 0
