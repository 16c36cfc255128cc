; DOS5: the DOS 5 calls for DOS's own data and for networks, a line each:
; carry (C or N) and the words that came back, in hex.
%include "dosprog.inc"
bits 16
org 100h

%macro show 1
        print_word %1
%endmacro
%macro carry 0
        push ax
        push dx
        mov dl, 'N'
        jnc %%put
        mov dl, 'C'
%%put:  mov ah, 02h
        int 21h
        mov dl, ' '
        int 21h
        pop dx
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
        mov bx, 1000h                   ; keep 64 KB, a block for the copy
        mov ah, 4Ah
        int 21h
        mov bx, 10h
        mov ah, 48h
        int 21h
        mov [other], ax

        ; The InDOS address (34h) lies in the swappable data area, whose
        ; DTA at 0Ch follows 1Ah.
        mov ah, 34h
        int 21h
        mov dx, buffer
        mov ah, 1Ah
        int 21h
        mov ax, [es:bx - 1 + 0Ch]
        sub ax, buffer
        show ax
        mov ax, [es:bx - 1 + 0Eh]
        mov dx, cs
        sub ax, dx
        show ax
        mov dx, 80h
        mov ah, 1Ah
        int 21h
        nl

        ; The swappable data area: the current PSP at 10h follows 50h.
        mov ax, 5D06h
        int 21h
        carry
        show cx
        show dx
        mov [cs:sda], si
        mov [cs:sda + 2], ds
        push cs
        pop ds
        les di, [sda]
        mov ax, [es:di + 10h]
        mov bx, cs
        sub ax, bx
        show ax
        mov bx, [other]
        mov ah, 50h
        int 21h
        les di, [sda]
        mov ax, [es:di + 10h]
        sub ax, [other]
        show ax
        mov bx, cs
        mov ah, 50h
        int 21h
        nl

        ; 5D0Ah sets what 59h answers.
        mov ax, 5D0Ah
        mov dx, dpl
        int 21h
        carry
        mov ah, 59h
        xor bx, bx
        int 21h
        show ax
        show bx
        show cx
        nl

        ; No DBCS, no network.
        mov ax, 6300h
        int 21h
        carry
        mov ax, [si]
        push cs
        pop ds
        show ax
        mov ax, 5F02h
        xor bx, bx
        int 21h
        carry
        show ax
        mov ax, 5F03h
        int 21h
        carry
        show ax
        nl

        ; The machine name: none, then the one 5E01h set.
        mov cx, 0FFFFh
        call machine_name
        mov ax, 5E01h
        mov cx, 0105h
        mov dx, name
        int 21h
        call machine_name
        nl

        ; 5D00h makes the call of its list with the list's registers (DS
        ; included); a list that holds 5D00h again is refused.
        mov ax, cs                      ; a paragraph lower, the same buffer
        dec ax
        mov [list_name + 0Ch], ax
        mov [list_version + 0Ch], cs
        mov [list_open + 0Ch], cs
        mov [list_self + 0Ch], cs
        mov ax, 5D00h
        mov dx, list_version
        int 21h
        carry
        show ax
        mov ax, 5D00h
        mov dx, list_name
        int 21h
        carry
        mov bx, ds
        push cs
        pop ds
        sub bx, [list_name + 0Ch]
        show bx                         ; DS is the list's
        call show_buffer
        mov ax, 5D00h
        mov dx, list_open
        int 21h
        carry
        show ax
        mov ax, 5D00h
        mov dx, list_self
        int 21h
        carry
        show ax
        nl

        ; 26h copies the caller's PSP, its command tail too, even while
        ; another PSP is current.
        mov byte [80h], 3
        mov word [81h], 'AB'
        mov word [83h], 0D00h | 'C'
        mov bx, [other]
        mov ah, 50h
        int 21h
        mov ax, [other]
        add ax, 1
        mov dx, ax
        push dx
        mov ah, 26h
        int 21h
        mov bx, cs
        mov ah, 50h
        int 21h
        pop es
        mov si, 80h
        xor di, di
        mov di, 80h
        mov cx, 5
        repe cmpsb
        mov ax, 0
        jne .diff
        inc ax
.diff:  show ax
        push cs
        pop es
        nl

        ; The drive parameter block, every way of naming the drive.
        mov ah, 1Fh
        int 21h
        push cs
        pop ds
        xor ah, ah
        show ax
        mov ah, 32h
        mov dl, 0
        int 21h
        push cs
        pop ds
        xor ah, ah
        show ax
        mov ah, 32h
        mov dl, 3
        int 21h
        push cs
        pop ds
        xor ah, ah
        show ax
        mov ah, 32h
        mov dl, 20
        int 21h
        push cs
        pop ds
        xor ah, ah
        show ax
        nl

        ; 53h: the parameter block of a 1.44 MB diskette from its BPB.
        mov si, bpb
        mov bp, dpb
        mov ah, 53h
        int 21h
        show word [dpb + 0Bh]           ; first data sector
        show word [dpb + 0Dh]           ; clusters + 1
        show word [dpb + 11h]           ; first directory sector
        mov al, [dpb + 17h]
        xor ah, ah
        show ax
        nl
        exit 0

; 5E00h into the buffer: carry, CX, the name.
machine_name:
        mov ax, 5E00h
        mov dx, buffer
        int 21h
        carry
        show cx
show_buffer:
        mov ah, 40h
        mov bx, 1
        mov cx, 16
        mov dx, buffer
        int 21h
        push cs                         ; dots, for the next call to fill
        pop es
        mov di, buffer
        mov cx, 16
        mov al, '.'
        rep stosb
        ret


other:  dw 0
sda:    dd 0
dpl:    dw 0005h, 0307h, 0200h, 0, 0, 0, 0, 0, 0, 0, 0
buffer: times 16 db '.'
name:   db 'TESSERA        ', 0
; AX BX CX DX SI DI DS ES, reserved, machine, PSP
list_version: dw 3000h, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
list_name: dw 5E00h, 0, 0, buffer + 16, 0, 0, 0, 0, 0, 0, 0
list_open: dw 3D00h, 0, 0, missing, 0, 0, 0, 0, 0, 0, 0
list_self: dw 5D00h, 0, 0, list_self, 0, 0, 0, 0, 0, 0, 0
missing: db 'MISSING.TXT', 0
bpb:    dw 512
        db 1
        dw 1
        db 2
        dw 224, 2880
        db 0F0h
        dw 9, 18, 2
        dd 0, 0
dpb:    times 33 db 0
