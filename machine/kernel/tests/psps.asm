; PSPS: makes a PSP with 26h and a child PSP with 55h in blocks of its own
; and checks what DOS documents for them; says "26h ok" and "55h ok", or
; "bad N" with the number of the first check that failed.
        cpu 286
        org 100h
        mov sp, stack_top
        mov ah, 4Ah
        mov bx, 100h
        int 21h
        mov ah, 48h
        mov bx, 20h
        int 21h
        mov [copy], ax
        mov ah, 48h
        mov bx, 20h
        int 21h
        mov [child], ax

%macro expect 3                 ; check number, value, wanted
        mov byte [check], %1
        mov ax, %2
        mov dx, %3
        cmp ax, dx
        jne bad
%endmacro

        mov ah, 26h
        mov dx, [copy]
        int 21h
        mov es, [copy]
        expect '1', [es:16h], [16h]        ; the parent is copied
        expect '2', [es:2Ch], [2Ch]        ; and the environment
        expect '3', [es:34h], 18h          ; a handle table of its own
        expect '4', [es:36h], es
        mov bx, [copy]
        add bx, 20h
        expect '5', [es:02h], bx           ; the top: the end of its block
        mov ax, 3522h
        int 21h
        mov [v22], bx
        mov [v22 + 2], es
        mov es, [copy]
        expect '6', [es:0Ah], [v22]        ; INT 22h as it is now
        expect '7', [es:0Ch], [v22 + 2]
        expect '8', [es:18h], [18h]        ; standard handles inherited
        mov ah, 62h
        int 21h
        expect '9', bx, cs                 ; still the current process
        mov bx, [copy]
        call close_all
        mov dx, ok26
        call print

        mov ah, 55h
        mov dx, [child]
        mov si, 1234h
        int 21h
        mov ah, 62h
        int 21h
        expect 'A', bx, [child]            ; the child is current
        mov es, bx
        expect 'B', [es:16h], cs           ; with the caller as parent
        expect 'C', [es:02h], 1234h
        expect 'D', [es:36h], es
        expect 'E', [es:18h], [18h]
        mov bx, [child]
        call close_all
        mov dx, ok55
        call print
        mov ax, 4C00h
        int 21h

bad:    mov al, [check]
        mov [badnum], al
        mov dx, badmsg
        call print
        mov ax, 4C01h
        int 21h

; Closes handles 0-4 of process BX and makes PSPS current again.
close_all:
        mov ah, 50h
        int 21h
        xor bx, bx
.next:  mov ah, 3Eh
        int 21h
        inc bx
        cmp bx, 5
        jb .next
        mov ah, 50h
        mov bx, cs
        int 21h
        ret

print:  mov ah, 09h
        int 21h
        ret

copy    dw 0
child   dw 0
v22     dw 0, 0
check   db 0
ok26    db '26h ok', 13, 10, '$'
ok55    db '55h ok', 13, 10, '$'
badmsg  db 'bad '
badnum  db '?', 13, 10, '$'
        times 256 db 0
stack_top:
