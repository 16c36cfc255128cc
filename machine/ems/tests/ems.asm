; EMS: finds the expanded-memory manager both ways and makes its calls, a
; line per step: the words that came back (AH the status), in hex.
%include "dosprog.inc"
bits 16
org 100h

%macro ems 1                    ; AX = function
        mov ax, %1
        int 67h
%endmacro
%macro show 1
        print_word %1
%endmacro
%macro show_ah 0
        push ax
        mov al, ah
        xor ah, ah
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
%macro frame_byte 1             ; the byte at E000h + %1:0 into AL
        push es
        mov ax, 0E000h + %1
        mov es, ax
        mov al, [es:0]
        pop es
%endmacro
%macro put_frame 2              ; byte %2 at E000h + %1:0
        push es
        mov ax, 0E000h + %1
        mov es, ax
        mov byte [es:0], %2
        pop es
%endmacro

start:
        mov sp, stack_top
        mov bx, (stack_top - $$ + 100h + 15) >> 4   ; room for a child
        mov ah, 4Ah
        int 21h

        ; The name at offset 0Ah of the INT 67h vector's segment.
        mov ax, 3567h
        int 21h
        mov di, 0Ah
        mov si, emm_name
        mov cx, 8
        repe cmpsb
        mov ax, 0
        jne .vec
        inc ax
.vec:   show ax
        ; The device: open, IOCTL, close.
        push cs
        pop es
        mov dx, emm_name0
        mov ax, 3D00h
        int 21h
        jnc .open
        show ax
        nl
        exit 1
.open:  mov bx, ax
        mov ax, 4400h
        int 21h
        and dx, 80h
        show dx
        mov ax, 4407h
        int 21h
        xor ah, ah
        show ax
        mov ah, 3Eh
        int 21h
        nl

        ems 4000h                       ; status, frame, pages, version
        show_ah
        ems 4100h
        show bx
        ems 4200h
        show bx
        show dx
        mov [free0], bx
        ems 4600h
        xor ah, ah
        show ax
        nl

        mov bx, 0                       ; allocation errors, then 4 pages
        ems 4300h
        show_ah
        mov bx, 0FFFFh
        ems 4300h
        show_ah
        mov bx, 4
        ems 4300h
        show_ah
        mov [h1], dx
        ems 4B00h
        show bx
        mov dx, [h1]
        ems 4C00h
        show bx
        nl

        ; Logical pages 0-3 into the four frame pages; then page 0 twice.
        xor bx, bx
.map:   mov al, bl
        mov ah, 44h
        mov dx, [h1]
        int 67h
        show_ah
        inc bx
        cmp bx, 4
        jb .map
        put_frame 0, 'A'
        put_frame 400h, 'B'
        put_frame 800h, 'C'
        put_frame 0C00h, 'D'
        mov bx, 0
        mov dx, [h1]
        ems 4401h
        frame_byte 400h
        call pc
        put_frame 400h, 'Z'
        frame_byte 0
        call pc
        mov bx, 1
        mov dx, [h1]
        ems 4401h
        frame_byte 400h
        call pc
        mov bx, 0                       ; errors: physical page, logical page, handle
        mov dx, [h1]
        ems 4404h
        show_ah
        mov bx, 4
        ems 4400h
        show_ah
        mov dx, 77h
        mov bx, 0
        ems 4400h
        show_ah
        nl

        ; Save the map, run a child that maps its own pages, restore.
        mov dx, [h1]
        ems 4700h
        show_ah
        mov dx, [h1]
        ems 4700h
        show_ah
        mov dx, kid
        mov bx, params
        mov [params + 4], cs
        mov ax, 4B00h
        int 21h
        jnc .ran
        show ax
.ran:   frame_byte 0
        call pc
        mov dx, [h1]
        ems 4800h
        show_ah
        frame_byte 0
        call pc
        frame_byte 0C00h
        call pc
        mov dx, [h1]
        ems 4800h
        show_ah
        ems 4200h                       ; the child's pages came back
        mov ax, [free0]
        sub ax, bx
        show ax
        nl

        ; Moves and exchanges between conventional and expanded memory.
        mov word [mv.len], 16
        mov byte [mv.st], 0
        mov word [mv.soff], text
        mov [mv.sseg], ds
        mov byte [mv.dt], 1
        mov ax, [h1]
        mov [mv.dh], ax
        mov word [mv.doff], 3FF8h       ; across pages 1 and 2
        mov word [mv.dseg], 1
        mov si, mv
        ems 5700h
        show_ah
        call swap_regions               ; and back
        mov word [back], 0
        ems 5700h
        show_ah
        call compare
        mov word [back], 0              ; exchange: back <-> the expanded copy
        ems 5701h
        show_ah
        call compare
        ems 5700h                       ; the expanded copy got back's zero
        cmp word [back], 0
        mov al, '0'
        je .zero
        mov al, '?'
.zero:  call pc
        nl

        mov word [mv.len], 0            ; the errors of a move
        mov word [mv.len + 2], 11h
        ems 5700h
        show_ah
        mov word [mv.len], 16
        mov word [mv.len + 2], 0
        mov byte [mv.st], 2
        ems 5700h
        show_ah
        mov byte [mv.st], 1
        mov word [mv.soff], 4000h
        ems 5700h
        show_ah
        mov word [mv.soff], 0
        mov word [mv.sseg], 4
        ems 5700h
        show_ah
        mov word [mv.soff], 3FF8h
        mov word [mv.sseg], 3
        ems 5700h
        show_ah
        mov word [mv.soff], 0           ; page 0 to page 0 + 8: overlapping
        mov word [mv.sseg], 0
        mov byte [mv.dt], 1
        mov ax, [h1]
        mov [mv.dh], ax
        mov word [mv.doff], 8
        mov word [mv.dseg], 0
        ems 5700h
        show_ah
        ems 5701h
        show_ah
        mov byte [mv.st], 0             ; conventional memory past 1 MiB
        mov word [mv.soff], 0FFF8h
        mov word [mv.sseg], 0FFFFh
        ems 5700h
        show_ah
        mov word [mv.soff], 0           ; the frame page that shows page 0
        mov word [mv.sseg], 0E000h
        ems 5700h
        show_ah
        nl

        ; Several pages at once, by number and by segment.
        mov dx, [h1]
        mov cx, 2
        mov si, many
        ems 5000h
        show_ah
        frame_byte 0
        call pc
        frame_byte 400h
        call pc
        mov dx, [h1]
        mov cx, 1
        mov si, many_seg
        ems 5001h
        show_ah
        frame_byte 800h
        call pc
        mov dx, [h1]
        mov cx, 1
        mov si, many_bad
        ems 5001h
        show_ah
        nl

        ; The whole map into a buffer and back; a damaged buffer is refused.
        ems 4E03h
        xor ah, ah
        show ax
        push cs
        pop es
        mov di, mapbuf
        ems 4E00h
        show_ah
        mov bx, 2
        mov dx, [h1]
        ems 4400h
        frame_byte 0
        call pc
        mov si, mapbuf
        ems 4E01h
        show_ah
        frame_byte 0
        call pc
        xor word [mapbuf + 2], 1
        ems 4E01h
        show_ah
        nl

        ; Part of the map; the raw pages; the functions for operating systems.
        mov bx, 2
        ems 4F02h
        xor ah, ah
        show ax
        mov si, partial
        mov di, mapbuf
        ems 4F00h
        show_ah
        mov bx, 2
        mov dx, [h1]
        ems 4400h
        frame_byte 0
        call pc
        mov si, mapbuf
        ems 4F01h
        show_ah
        frame_byte 0
        call pc
        mov si, partial_bad
        mov di, mapbuf
        ems 4F00h
        show_ah
        ems 5901h
        mov ax, [free0]
        sub ax, bx
        show ax
        mov di, mapbuf
        ems 5900h
        show_ah
        show word [mapbuf]
        ems 5B02h
        show dx
        ems 5D00h                       ; the first caller gets the key
        show_ah
        mov [key], bx
        mov [key + 2], cx
        inc cx
        ems 5D01h
        show_ah
        mov bx, [key]
        mov cx, [key + 2]
        ems 5D01h
        show_ah
        mov di, mapbuf
        ems 5900h
        show_ah
        mov bx, [key]
        mov cx, [key + 2]
        ems 5D02h
        show_ah
        mov di, mapbuf
        ems 5900h
        show_ah
        nl

        ; Names, the handle directory and the mappable pages.
        mov dx, [h1]
        mov si, name1
        ems 5301h
        show_ah
        mov si, name1
        ems 5401h
        show_ah
        sub dx, [h1]
        show dx
        mov bx, 1
        ems 4300h
        mov [h2], dx
        mov si, name1
        ems 5301h
        show_ah
        mov dx, [h2]
        ems 4500h
        mov si, name0
        ems 5401h
        show_ah
        ems 5402h
        show bx
        ems 5801h
        show cx
        mov di, mapbuf
        ems 5800h
        show word [mapbuf]
        show word [mapbuf + 12]
        show word [mapbuf + 14]
        nl

        ; Up to the limit, growing and shrinking, releasing.
        ems 4200h
        push bx
        ems 4300h
        show_ah
        mov [h2], dx
        mov bx, 1
        ems 4300h
        show_ah
        mov dx, [h2]
        ems 4500h
        pop bx
        mov dx, [h1]
        mov bx, 2
        ems 5100h
        show_ah
        show bx
        mov dx, [h1]
        ems 4C00h
        show bx
        mov bx, 0
        ems 5A00h
        show_ah
        ems 4500h
        show_ah
        mov dx, [h1]
        ems 4500h
        show_ah
        mov dx, [h1]
        ems 4500h
        show_ah
        ems 4900h
        show_ah
        ems 4E07h
        show_ah
        nl

        call code_test
        exit 0

; Code in an expanded page runs as the page holds it, also after a map.
code_test:
        mov bx, 2
        ems 4300h
        mov [h1], dx
        mov cx, 2
        xor bx, bx
.load:  mov dx, [h1]
        mov ax, 4400h
        int 67h
        push es
        mov ax, 0E000h
        mov es, ax
        mov byte [es:0], 0B8h           ; MOV AX, 1111h * (page + 1); RETF
        mov ax, bx
        inc ax
        imul ax, ax, 1111h
        mov [es:1], ax
        mov byte [es:3], 0CBh
        pop es
        inc bx
        loop .load
        mov cx, 3
.round: xor bx, bx
.page:  mov dx, [h1]
        mov ax, 4400h
        int 67h
        call far [frame_code]
        print_word ax
        inc bx
        cmp bx, 2
        jb .page
        loop .round
        mov dx, [h1]
        ems 4500h
        nl
        ret

swap_regions:
        push ax
        push cx
        push si
        push di
        mov si, mv.st
        mov di, swapbuf
        mov cx, 7
        rep movsb
        mov si, mv.dt
        mov di, mv.st
        mov cx, 7
        rep movsb
        mov si, swapbuf
        mov di, mv.dt
        mov cx, 7
        rep movsb
        pop di
        pop si
        pop cx
        pop ax
        ; then the conventional side reads into back
        cmp byte [mv.dt], 0
        jne .done
        mov word [mv.doff], back
.done:  mov si, mv
        ret

compare:
        push si
        push di
        push cx
        push ax
        mov si, text
        mov di, back
        mov cx, 16
        repe cmpsb
        mov al, '='
        je .put
        mov al, 'x'
.put:   call pc
        pop ax
        pop cx
        pop di
        pop si
        mov si, mv
        ret

; AL and a blank.
pc:
        push ax
        push dx
        mov dl, al
        mov ah, 02h
        int 21h
        mov dl, ' '
        int 21h
        pop dx
        pop ax
        ret


emm_name:  db 'EMMXXXX0'
emm_name0: db 'EMMXXXX0', 0
kid:       db 'EMSKID.COM', 0
params:    dw 0, kid_tail, 0, 0, 0, 0, 0
kid_tail:  db 0, 13
name1:     db 'TESSERA1'
name0:     times 8 db 0
text:      db 'ABCDEFGHIJKLMNOP'
back:      times 16 db 0
many:      dw 3, 0, 2, 1
many_seg:  dw 0, 0E800h
many_bad:  dw 0, 0E100h
partial:   dw 1, 0E000h
partial_bad: dw 1, 0E100h
key:       dd 0
frame_code: dw 0, 0E000h
free0:     dw 0
h1:        dw 0
h2:        dw 0
mv:
mv.len:    dd 0
mv.st:     db 0
mv.sh:     dw 0
mv.soff:   dw 0
mv.sseg:   dw 0
mv.dt:     db 0
mv.dh:     dw 0
mv.doff:   dw 0
mv.dseg:   dw 0
swapbuf:   times 8 db 0
mapbuf:    times 64 db 0
           times 256 db 0
stack_top:
