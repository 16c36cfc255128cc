; DETECT: looks for the memory drivers the ways programs do, a line each:
; XMS through INT 2Fh (and whether the control function keeps the registers
; it returns nothing in), the A20 line as XMS, the BIOS and the wrap at
; 1 MiB tell it, EMS by the device header behind the INT 67h vector read
; from the vector table, and VCPI, which an expanded-memory manager without
; it does not know.
%include "dosprog.inc"
cpu 8086
bits 16
org 100h

%macro show 1
        print_word %1
%endmacro
%macro xms 1
        mov ah, %1
        call far [entry]
%endmacro

start:
        ; XMS: present?
        mov ax, 4300h
        int 2Fh
        xor ah, ah
        show ax
        cmp al, 80h
        je .xms
        print_crlf
        jmp .ems
.xms:   mov ax, 4310h
        int 2Fh
        mov [entry], bx
        mov [entry + 2], es
        push cs
        pop es
        mov si, 1111h                   ; what the driver must keep
        mov di, 2222h
        mov bp, 3333h
        mov cx, 4444h
        xms 00h
        show ax
        show dx
        call kept
        xms 08h                         ; one that answers in AX, DX and BL
        call kept
        print_crlf

        ; A20: XMS 07h, the BIOS's 2402h and the wrap, off, on locally, off.
        call a20_state
        xms 05h
        call a20_state
        xms 06h
        call a20_state
        print_crlf

.ems:   ; EMS: the name in the device header at the INT 67h vector's segment.
        xor ax, ax
        mov es, ax
        mov es, [es:67h * 4 + 2]
        mov di, 0Ah
        mov si, emm_name
        mov cx, 8
        repe cmpsb
        mov ax, 0
        jne .shown
        inc ax
.shown: show ax
        or ax, ax
        jnz .found
        jmp .done
.found:
        mov ax, [es:4]                  ; a character device
        and ax, 8000h
        show ax
        push cs
        pop es
        mov ah, 40h
        int 67h
        mov al, ah
        xor ah, ah
        show ax
        mov ah, 46h
        int 67h
        xor ah, ah
        show ax

        ; VCPI: not there, and nothing else changed.
        mov ax, 0DE00h
        mov bx, 5A5Ah
        int 67h
        mov al, ah
        xor ah, ah
        show ax
        show bx
.done:  print_crlf
        exit 0

; "kept" when SI DI BP CX DS ES are as set before the call, else "lost".
kept:
        push ax
        push dx
        mov dx, t_lost
        cmp si, 1111h
        jne .say
        cmp di, 2222h
        jne .say
        cmp bp, 3333h
        jne .say
        cmp cx, 4444h
        jne .say
        mov ax, ds
        mov dx, cs
        cmp ax, dx
        mov dx, t_lost
        jne .say
        mov ax, es
        mov dx, cs
        cmp ax, dx
        mov dx, t_lost
        jne .say
        mov dx, t_kept
.say:   mov ah, 09h
        int 21h
        pop dx
        pop ax
        ret

; XMS 07h's AX, 2402h's AL, then "wrap" or "high".
a20_state:
        xms 07h
        show ax
        mov ax, 2402h
        int 15h
        xor ah, ah
        show ax
        a20_wraps
        mov dx, t_high
        jne .say
        mov dx, t_wrap
.say:   mov ah, 09h
        int 21h
        ret

entry:    dd 0
emm_name: db 'EMMXXXX0'
t_kept:   db 'kept $'
t_lost:   db 'lost $'
t_wrap:   db 'wrap $'
t_high:   db 'high $'
