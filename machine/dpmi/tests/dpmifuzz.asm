; DPMIFUZZ [seed]: a 16-bit client makes 3000 INT 31h calls of the groups
; that return to it, with random registers and ES on a buffer of its own;
; every failure must carry a DPMI error code (or, from 0100h-0102h, a DOS
; one). Ends with 0 when all came back so, with 1 at the first that did not
; (an exception that ends the client is the host's defined answer too).
; With W as the tail's last character it is a 32-bit client (on a 386) and
; EBX, ECX, EDX, ESI and EDI are random in full.
%include "dosprog.inc"
bits 16
org 100h

        keep_paras 100h
        mov al, [80h]                   ; the seed: the tail's length and first byte
        mov ah, [82h]
        or ax, 1
        mov [seed], ax
        mov bl, [80h]
        xor bh, bh
        cmp byte [80h + bx], 'W'
        jne .narrow
        mov byte [wide], 1
.narrow:
        mov ax, 1687h
        int 2Fh
        mov [entry], di
        mov [entry + 2], es
        mov ah, 48h
        mov bx, si
        int 21h
        mov es, ax
        mov al, [wide]
        xor ah, ah
        call far [entry]
        jc .bad
        mov bx, 1000h                   ; the buffer ES points at
        mov ax, 0100h
        int 31h
        jc .bad
        mov es, dx
        mov word [count], 3000
.next:  call random
        xor dx, dx
        mov bx, functions_n
        div bx
        shl dx, 1
        mov bx, dx
        mov bp, [functions + bx]
        cmp byte [wide], 0
        je .words
        mov bx, 0                       ; five random dwords
.dword: call random
        mov [dwords + bx], ax
        add bx, 2
        cmp bx, 20
        jb .dword
        mov ebx, [dwords]
        mov ecx, [dwords + 4]
        mov esi, [dwords + 8]
        mov edi, [dwords + 12]
        mov edx, [dwords + 16]
        jmp .call
.words: call random
        mov bx, ax
        call random
        mov cx, ax
        call random
        mov si, ax
        call random
        mov di, ax
        call random
        mov dx, ax
.call:  mov ax, bp
        push es
        int 31h
        pop es
        jnc .fine
        test ah, 80h
        jnz .fine
        cmp bp, 0102h                   ; DOS errors pass through
        ja .bad
        cmp bp, 0100h
        jb .bad
.fine:  dec word [count]
        jnz .next
        mov ax, 4C00h
        int 21h
.bad:   mov ax, 4C01h
        int 21h

random: mov ax, [seed]                  ; xorshift
        mov dx, ax
        shl dx, 7
        xor ax, dx
        mov dx, ax
        shr dx, 9
        xor ax, dx
        mov dx, ax
        shl dx, 8
        xor ax, dx
        mov [seed], ax
        ret

functions:
        dw 0000h, 0001h, 0002h, 0003h, 0004h, 0005h, 0006h, 0007h, 0008h, 0009h, 000Ah, 000Bh, 000Ch
        dw 000Dh, 000Eh, 0100h, 0101h, 0102h, 0200h, 0202h, 0204h, 0400h, 0401h, 0500h, 0501h
        dw 0502h, 0503h, 0600h, 0601h, 0602h, 0603h, 0604h, 0702h, 0900h, 0902h, 0A00h
        dw 0E00h, 0E01h, 0303h, 0304h, 0305h, 0306h, 0703h, 0800h, 0801h, 0FFFFh, 1234h
functions_n equ ($ - functions) / 2
entry:  dd 0
seed:   dw 0
wide:   db 0
dwords: times 5 dd 0
count:  dw 0
        align 16
        times 256 db 0
stack_top:
