; PSPS: makes a PSP with 26h and a child PSP with 55h in blocks of its own
; and checks what DOS documents for them; says "26h ok" and "55h ok", or
; "FAIL nn" with the number of the first check that failed.
        cpu 286
        org 100h
%include "dosprog.inc"

        keep_paras 100h
        mov ah, 48h
        mov bx, 20h
        int 21h
        mov [copy], ax
        mov ah, 48h
        mov bx, 20h
        int 21h
        mov [child], ax

        mov ah, 26h
        mov dx, [copy]
        int 21h
        mov es, [copy]
        step 1                             ; the parent is copied
        mov ax, [16h]
        expect [es:16h], ax
        step 2                             ; and the environment
        mov ax, [2Ch]
        expect [es:2Ch], ax
        step 3                             ; a handle table of its own
        expect word [es:34h], 18h
        step 4
        mov ax, es
        expect [es:36h], ax
        step 5                             ; the top: the end of its block
        mov bx, [copy]
        add bx, 20h
        expect [es:02h], bx
        mov ax, 3522h
        int 21h
        mov [v22], bx
        mov [v22 + 2], es
        mov es, [copy]
        step 6                             ; INT 22h as it is now
        mov ax, [v22]
        expect [es:0Ah], ax
        step 7
        mov ax, [v22 + 2]
        expect [es:0Ch], ax
        step 8                             ; standard handles inherited
        mov ax, [18h]
        expect [es:18h], ax
        step 9                             ; still the current process
        mov ah, 62h
        int 21h
        mov ax, cs
        expect bx, ax
        mov bx, [copy]
        call close_all
        print_dollar ok26

        mov ah, 55h
        mov dx, [child]
        mov si, 1234h
        int 21h
        mov ah, 62h
        int 21h
        step 10                            ; the child is current
        expect bx, [child]
        mov es, bx
        step 11                            ; with the caller as parent
        mov ax, cs
        expect [es:16h], ax
        step 12
        expect word [es:02h], 1234h
        step 13
        mov ax, es
        expect [es:36h], ax
        step 14
        mov ax, [18h]
        expect [es:18h], ax
        mov bx, [child]
        call close_all
        print_dollar ok55
        exit 0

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

copy    dw 0
child   dw 0
v22     dw 0, 0
ok26    db '26h ok', 13, 10, '$'
ok55    db '55h ok', 13, 10, '$'
        times 256 db 0
stack_top:
