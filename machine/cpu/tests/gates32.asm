; Interrupts and exceptions in 32-bit protected mode (386): INT n through
; 386 interrupt and trap gates with their dword frames and IRETD, at CPL 0
; and from ring 3 (the stack from the TSS, SS:ESP in the frame); faults
; with their EIP and error codes (#DE #BR #UD #NP #GP, INT3 and INTO as
; traps, #GP for INT n through a DPL 0 gate and for IN at CPL 3), and #PF
; with CR2 and its error code at ring 0 and ring 3, as Intel's 386 manual
; describes them. Paging: the first 4 MiB mapped to themselves, the page at
; 4 MiB to DATA32, user and read-only.
%include "cputest.inc"
%include "pmode.inc"
RO_SEL   equ FIRST_FREE                 ; data, read-only
ABSENT   equ FIRST_FREE + 8             ; data, not present
D        equ DATA32
ALIAS    equ 400000h                    ; linear, mapped to DATA32
R0_STACK equ STACK32 - 400h             ; the TSS's ring-0 stack

        test_begin "gates32"
        call pm_enter
        pm_desc RO_SEL, 0, 0FFFFFh, ACC_DATA_RO, FL_G | FL_D
        pm_desc ABSENT, 0, 0FFFFFh, ACC_DATA ^ ACC_NOT_PRESENT, FL_G | FL_D
        call pm32_faults
        pm_gate 30h, CODE32_SEL, int_30, 8Eh            ; 386 interrupt gate, DPL 0
        pm_gate 31h, CODE32_SEL, int_31, 8Fh            ; 386 trap gate, DPL 0
        pm_gate 32h, CODE32_SEL, int_32, 0EEh           ; 386 interrupt gate, DPL 3
        pm_gate 33h, CODE32_SEL, home_0, 0EEh
        call pg_setup                                   ; EBX: the page directory
        call pg_on
        pm_to32
        call body
        pm_to16
        call pg_off
        call pm_leave
        test_end

        bits 32
body:
        step_d "INT n through a 386 interrupt gate: a dword frame, IRETD"
        pushfd
        or dword [esp], 4000h | CF              ; NT and CF
        popfd
        mov ebp, esp
        int 30h
.int30_back:
        mov edx, esp
        expect_d edx, ebp
        expect_flags_d CF | 4000h, CF | 4000h   ; IRETD put them back
        expect_d dword [D + 0], .int30_back
        expect_d dword [D + 4], CODE32_SEL
        mov eax, [D + 8]
        and eax, CF | 4000h
        expect_d eax, CF | 4000h                ; the frame's EFLAGS
        mov eax, [D + 12]
        and eax, 4000h | TF
        expect_d eax, 0                         ; the handler's: NT and TF cleared
        lea ecx, [ebp - 12]
        expect_d dword [D + 16], ecx
        pushfd
        and dword [esp], ~(4000h | CF)
        popfd

%ifdef ROM      ; IF on only where no device interrupts (bare_pc)
        step_d "an interrupt gate clears IF, a trap gate keeps it"
        sti
        int 30h
        int 31h
        cli
        mov eax, [D + 12]
        and eax, IF
        expect_d eax, 0
        mov eax, [D + 20h + 12]
        and eax, IF
        expect_d eax, IF
%endif

        step_d "faults and traps at CPL 0: EIP and error codes"
        mov ecx, 0
        mov eax, 1
        xor edx, edx
        fault_at_d 0, 0FFFFh, div ecx
        mov dword [D + 100h], 10
        mov dword [D + 104h], 20
        mov eax, 30
        fault_at_d 5, 0FFFFh, bound eax, [D + 100h]
        fault_at_d 6, 0FFFFh, db 0FFh, 0FFh     ; FF /7
        mov cx, 100h                            ; past the GDT's limit
        fault_at_d 13, 100h, mov ds, cx
        mov cx, ABSENT
        fault_at_d 11, ABSENT, mov ds, cx
        mov ax, RO_SEL
        mov es, ax
        fault_at_d 13, 0, mov dword [es:D], eax
        mov ax, FLAT_SEL
        mov es, ax
        arm_d .after_int3
        int3
.after_int3:
        expect_fault_d 3, .after_int3, CODE32_SEL, 0FFFFh
        mov al, 7Fh
        add al, 1                               ; OF
        arm_d .after_into
        into
.after_into:
        expect_fault_d 4, .after_into, CODE32_SEL, 0FFFFh

        step_d "#PF at CPL 0: CR2 and the error code"
        lea eax, [ebx + 2000h]                  ; the page table of 4-8 MiB
        mov dword [eax], D | PG_P | PG_US       ; user, read-only
        mov eax, cr3
        mov cr3, eax
        mov dword [D], 5A5A5A5Ah
        mov eax, [ALIAS]
        expect_d eax, 5A5A5A5Ah                 ; the alias reads DATA32
        mov dword [ALIAS + 4], 12345678h        ; a supervisor write (WP is off)
        expect_d dword [D + 4], 12345678h
        fault_at_d 14, 0, mov eax, [ALIAS + 1000h]
        expect_cr2_d ALIAS + 1000h
        fault_at_d 14, 2, mov dword [ALIAS + 1FFCh], eax
        expect_cr2_d ALIAS + 1FFCh

        step_d "to ring 3 by IRETD"
        pm32_ring0_stack R0_STACK
        mov ax, FLAT3_SEL
        mov ds, ax
        mov es, ax
        push dword FLAT3_SEL
        push dword STACK32 - 1000h
        push dword 0002h | CF                   ; EFLAGS
        push dword CODE32_3_SEL
        push dword .ring3
        iretd
.ring3: mov eax, cs
        expect_d eax, CODE32_3_SEL
        mov edx, esp
        expect_d edx, STACK32 - 1000h
        expect_flags_d CF, CF

        step_d "INT n from ring 3: the TSS's stack and SS:ESP in the frame"
        int 32h
.int32_back:
        mov edx, esp
        expect_d edx, STACK32 - 1000h
        expect_d dword [D + 40h], .int32_back
        expect_d dword [D + 44h], CODE32_3_SEL
        expect_d dword [D + 4Ch], STACK32 - 1000h
        expect_d dword [D + 50h], FLAT3_SEL
        expect_d dword [D + 54h], R0_STACK - 20
        expect_d dword [D + 58h], FLAT_SEL

        step_d "faults at ring 3"
        arm_d .r3_gp
.r3_int:
        int 30h                                 ; its gate's DPL is 0
        fail_d "no fault"
.r3_gp: expect_fault_d 13, .r3_int, CODE32_3_SEL, 30h * 8 + 2
        arm_d .r3_io
        mov dx, 300h
.r3_in: in eax, dx                              ; IOPL 0, no I/O bitmap
        fail_d "no fault"
.r3_io: expect_fault_d 13, .r3_in, CODE32_3_SEL, 0
        arm_d .r3_pf
.r3_write:
        mov dword [ALIAS + 8], eax              ; a user write to a read-only page
        fail_d "no fault"
.r3_pf: expect_fault_d 14, .r3_write, CODE32_3_SEL, PG_P | 2 | PG_US
        expect_cr2_d ALIAS + 8
        arm_d .r3_absent
.r3_read:
        mov eax, [ALIAS + 1000h]
        fail_d "no fault"
.r3_absent:
        expect_fault_d 14, .r3_read, CODE32_3_SEL, PG_US
        mov eax, [ALIAS]                        ; a user read is allowed
        expect_d eax, 5A5A5A5Ah
        int 33h                                 ; home to ring 0

; INT 30h and 31h: the frame and the handler's EFLAGS to D + 0 or D + 20h.
int_30: push edi
        mov edi, D
        jmp note_frame
int_31: push edi
        mov edi, D + 20h
note_frame:
        push eax
        mov eax, [esp + 8]
        mov [edi], eax
        movzx eax, word [esp + 12]
        mov [edi + 4], eax
        mov eax, [esp + 16]
        mov [edi + 8], eax
        pushfd
        pop eax
        mov [edi + 12], eax
        lea eax, [esp + 8]
        mov [edi + 16], eax
        pop eax
        pop edi
        iretd

; INT 32h from ring 3: EIP CS EFLAGS ESP SS and ring 0's ESP and SS to D + 40h.
int_32: push eax
        mov eax, [esp + 4]
        mov [D + 40h], eax
        movzx eax, word [esp + 8]
        mov [D + 44h], eax
        mov eax, [esp + 12]
        mov [D + 48h], eax
        mov eax, [esp + 16]
        mov [D + 4Ch], eax
        movzx eax, word [esp + 20]
        mov [D + 50h], eax
        lea eax, [esp + 4]
        mov [D + 54h], eax
        mov eax, ss
        mov [D + 58h], eax
        pop eax
        iretd

; INT 33h from ring 3: back on the stack the test had, at CPL 0.
home_0: mov eax, cs
        expect_d eax, CODE32_SEL
        pm32_back_home
        ret
