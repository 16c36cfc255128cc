; XMS: every XMS function a program uses, one line per step: the words
; that came back, in hex.
%include "dosprog.inc"
bits 16
org 100h

%macro xms 1                    ; function AH
        mov ah, %1
        call far [entry]
%endmacro
%macro show 1                   ; a word register or memory word
        print_word %1
%endmacro
%macro show_bl 0
        push ax
        xor ah, ah
        mov al, bl
        print_word ax
        pop ax
%endmacro
%macro nl 0
        push ax
        push dx
        print_crlf
        pop dx
        pop ax
%endmacro

start:
        mov ax, 4300h
        int 2Fh
        xor ah, ah
        show ax
        cmp al, 80h
        je .found
        nl
        exit 1
.found:
        mov ax, 4310h
        int 2Fh
        mov [entry], bx
        mov [entry + 2], es
        push cs
        pop es
        push ds                         ; the hook header
        lds si, [entry]
        lodsw
        mov bx, ax
        lodsw
        mov cx, ax
        pop ds
        show bx                         ; EB 03 90 90 90
        show cx
        nl

        xms 00h                         ; version, revision, HMA
        show ax
        show bx
        show dx
        nl
        xms 08h
        show ax
        show dx
        show_bl
        nl

        ; The HMA: one owner, then reachable once A20 is on.
        mov dx, 0FFFFh
        xms 01h
        show ax
        mov dx, 0FFFFh
        xms 01h
        show ax
        show_bl
        xms 03h
        show ax
        call wraps
        xms 07h
        show ax
        xms 04h
        show ax
        call wraps
        xms 02h
        show ax
        xms 02h
        show ax
        show_bl
        nl

        ; Local enables count; a disable that leaves the line on says 94h.
        xms 05h
        xms 05h
        xms 06h
        show ax
        show_bl
        xms 06h
        show ax
        xms 07h
        show ax
        xms 03h
        xms 05h
        xms 04h
        show ax
        show_bl
        xms 06h
        show ax
        xms 07h
        show ax
        nl

        ; Blocks.
        mov dx, 64
        xms 09h
        show ax
        mov [h1], dx
        mov dx, 1
        xms 09h
        show ax
        mov [h2], dx
        mov dx, [h1]
        xms 0Eh
        show ax
        show bx
        show dx
        nl

        ; Conventional to block at an odd offset, back, and an overlapping
        ; move inside the block: the 16 bytes come back as they were.
        mov word [mv.len], 16
        mov word [mv.sh], 0
        mov [mv.so], word text
        mov [mv.so + 2], ds
        mov ax, [h1]
        mov [mv.dh], ax
        mov word [mv.do], 1
        mov word [mv.do + 2], 0
        call move
        mov ax, [h1]
        mov [mv.sh], ax
        mov word [mv.so], 1
        mov word [mv.so + 2], 0
        mov word [mv.dh], 0
        mov [mv.do], word back
        mov [mv.do + 2], ds
        call move
        call compare
        mov ax, [h1]
        mov [mv.dh], ax
        mov word [mv.do], 3
        mov word [mv.do + 2], 0
        call move                       ; 1 -> 3, overlapping
        mov word [mv.so], 3
        mov word [mv.dh], 0
        mov [mv.do], word back
        mov [mv.do + 2], ds
        mov word [back], 0
        call move
        call compare
        mov word [mv.sh], 0             ; conventional to conventional
        mov [mv.so], word text
        mov [mv.so + 2], ds
        mov word [back], 0
        call move
        call compare
        nl

        ; The errors of a move: odd length, handles, offsets, a length past the block.
        mov ax, [h1]
        mov word [mv.len], 15
        call move
        mov word [mv.len], 16
        mov word [mv.sh], 5555h
        call move
        mov [mv.sh], ax
        mov word [mv.so], 0
        mov word [mv.so + 2], 1         ; 64 KB + 0, past a 64 KB block
        mov word [mv.so], 2
        call move
        mov word [mv.so], 0
        mov word [mv.so + 2], 0
        mov word [mv.dh], 5555h
        call move
        mov [mv.dh], ax
        mov word [mv.do], 2
        mov word [mv.do + 2], 1
        call move
        mov word [mv.do], 0FFF8h
        mov word [mv.do + 2], 0
        call move
        nl

        ; Locks.
        mov dx, [h1]
        xms 0Ch
        show ax
        show dx
        show bx
        mov dx, [h1]
        xms 0Ah
        show ax
        show_bl
        mov dx, [h1]
        xms 0Dh
        show ax
        mov dx, [h1]
        xms 0Dh
        show ax
        show_bl
        nl

        ; Reallocation keeps the data.
        mov word [mv.len], 16
        mov word [mv.sh], 0
        mov [mv.so], word text
        mov [mv.so + 2], ds
        mov ax, [h2]
        mov [mv.dh], ax
        mov word [mv.do], 0
        mov word [mv.do + 2], 0
        call move
        mov dx, [h2]
        mov bx, 128
        xms 0Fh
        show ax
        mov dx, [h2]
        xms 0Eh
        show dx
        mov ax, [h2]
        mov [mv.sh], ax
        mov word [mv.so], 0
        mov word [mv.so + 2], 0
        mov word [mv.dh], 0
        mov [mv.do], word back
        mov [mv.do + 2], ds
        mov word [back], 0
        call move
        call compare
        mov dx, [h1]
        xms 0Ah
        show ax
        mov dx, [h2]
        xms 0Ah
        show ax
        mov dx, [h2]
        xms 0Ah
        show ax
        show_bl
        nl

        ; Upper memory belongs to DOS; the 32-bit functions need a 386.
        mov dx, 0FFFFh
        xms 10h
        show ax
        show_bl
        show dx
        mov dx, 0C800h
        xms 11h
        show ax
        show_bl
        xms 88h
        show ax
        show_bl
        mov ah, 88h                     ; INT 15h now leaves extended memory alone
        int 15h
        show ax
        nl

        ; Handles run out; so does memory.
        xor cx, cx
.take:  xor dx, dx
        xms 09h
        test ax, ax
        jz .out
        inc cx
        jmp .take
.out:   show cx
        show_bl
.free:  mov dx, cx
        xms 0Ah
        loop .free
        mov dx, 0FFFFh
        xms 09h
        show ax
        show_bl
        nl
        exit 0

; The move block through XMS 0Bh; AX, and BL when it failed.
move:
        push ax
        mov si, mv
        xms 0Bh
        show ax
        test ax, ax
        jnz .ok
        show_bl
.ok:    pop ax
        ret

; "=" when back holds the 16 bytes of text, else "x"
compare:
        push ax
        push cx
        push si
        push di
        mov si, text
        mov di, back
        mov cx, 16
        repe cmpsb
        mov dl, '='
        je .put
        mov dl, 'x'
.put:   mov ah, 02h
        int 21h
        mov dl, ' '
        int 21h
        pop di
        pop si
        pop cx
        pop ax
        ret

; "wrap " or "high ": whether the A20 line is off.
wraps:
        push ax
        a20_wraps
        mov dx, t_high
        jne .show
        mov dx, t_wrap
.show:  mov ah, 09h
        int 21h
        pop ax
        ret

t_wrap: db 'wrap $'
t_high: db 'high $'
text:   db 'ABCDEFGHIJKLMNOP'
back:   times 16 db 0
entry:  dd 0
h1:     dw 0
h2:     dw 0
mv:
mv.len: dd 0
mv.sh:  dw 0
mv.so:  dd 0
mv.dh:  dw 0
mv.do:  dd 0
