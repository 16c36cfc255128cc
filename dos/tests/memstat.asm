; MEMSTAT: shows the allocation strategy, the upper-memory link and the
; memory chain as it is with the link on: the number of blocks, the free
; paragraphs in all and the largest free block, all in hexadecimal:
;   S=0000 L=00 B=000C F=8D3E M=7FFF
; It ends with exit code 7 when the chain is damaged.
        org 100h
%include "dosprog.inc"

        mov ax, 5800h
        int 21h
        mov [strat], ax
        mov ax, 5802h
        int 21h
        mov [link], al
        mov ax, 5803h           ; link on for the walk
        mov bx, 1
        int 21h
        mov ah, 48h             ; fails, but joins neighbouring free blocks
        mov bx, 0FFFFh
        int 21h
        mov ah, 52h
        int 21h
        mov ax, [es:bx-2]       ; the first block header
        xor cx, cx              ; blocks
        xor dx, dx              ; free paragraphs
        xor di, di              ; largest free block
walk:   mov es, ax
        inc cx
        mov bl, [es:0]
        cmp bl, 'M'
        je .ok
        cmp bl, 'Z'
        jne damaged
.ok:    mov si, [es:3]          ; size
        cmp word [es:1], 0
        jne .next
        add dx, si
        cmp si, di
        jbe .next
        mov di, si
.next:  cmp bl, 'Z'
        je done
        add ax, si
        inc ax
        jmp walk
damaged:
        call restore
        mov ax, 4C07h
        int 21h

done:   push di
        push dx
        push cx
        call restore
        mov dx, s_eq
        call text
        mov bx, [strat]
        print_hex16 bx
        mov dx, l_eq
        call text
        print_hex8 [link]
        mov dx, b_eq
        call text
        pop bx
        print_hex16 bx
        mov dx, f_eq
        call text
        pop bx
        print_hex16 bx
        mov dx, m_eq
        call text
        pop bx
        print_hex16 bx
        mov dx, crlf
        call text
        mov ax, 4C00h
        int 21h

restore:
        mov ax, 5803h
        xor bh, bh
        mov bl, [link]
        int 21h
        ret

text:   mov ah, 09h
        int 21h
        ret

strat   dw 0
link    db 0
s_eq    db 'S=$'
l_eq    db ' L=$'
b_eq    db ' B=$'
f_eq    db ' F=$'
m_eq    db ' M=$'
crlf    db 13, 10, '$'
